<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BridgeRefusals</name>
    <message>
        <source>服务 %1 </source>
        <translation>the service %1</translation>
    </message>
    <message>
        <source>进程 %1 </source>
        <translation>process %1</translation>
    </message>
    <message>
        <source>另一个程序</source>
        <translation>another program</translation>
    </message>
    <message>
        <source>%1 的桥接已由%2运行，不能再开启一次。</source>
        <translation>The bridge of %1 is already run by %2; it cannot be started a second time.</translation>
    </message>
    <message>
        <source>%1 的桥接由%2运行，本程序不能关闭。</source>
        <translation>The bridge of %1 is run by %2; this program cannot stop it.</translation>
    </message>
    <message>
        <source>请用“pelrinctl service disable %1”关闭该服务。</source>
        <translation> Stop the service with &quot;pelrinctl service disable %1&quot;.</translation>
    </message>
    <message>
        <source>%1 的桥接由%2运行，不能删除该串口。</source>
        <translation>The bridge of %1 is run by %2; the port cannot be deleted.</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>版本 %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>CAddPortDlg</name>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>MAC地址</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>远程端口号不能为空！</source>
        <translation>Enter the remote port number.</translation>
    </message>
    <message>
        <source>远程IP不能为空！</source>
        <translation>Enter the remote IP address.</translation>
    </message>
    <message>
        <source>本地端口号不能为空！</source>
        <translation>Enter the local port number.</translation>
    </message>
    <message>
        <source>虚拟端口名称必须是3到9个英文字母或数字！</source>
        <translation>The virtual port name must be 3 to 9 letters (A-Z, a-z) or digits.</translation>
    </message>
    <message>
        <source>端口号不能超过5位数字！</source>
        <translation>A port number has at most 5 digits.</translation>
    </message>
    <message>
        <source>创建虚拟串口%1失败，请检查驱动是否已安装、该串口是否已存在！</source>
        <translation>Failed to create virtual serial port %1. Check that the driver is installed and that the port does not exist already.</translation>
    </message>
    <message>
        <source>虚拟串口已创建，但保存失败：%1</source>
        <translation>The virtual serial port was created, but saving the port table failed: %1</translation>
    </message>
</context>
<context>
    <name>CCoolBar</name>
    <message>
        <source>设备视图</source>
        <translation>Device View</translation>
    </message>
    <message>
        <source>系统信息</source>
        <translation>System Information</translation>
    </message>
</context>
<context>
    <name>CDevInf</name>
    <message>
        <source>设备名称无法保存：%1</source>
        <translation>The device name cannot be saved: %1</translation>
    </message>
    <message>
        <source>设备参数未设置。</source>
        <translation>The device settings were not set.</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>设备信息</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>虚拟串口映射</source>
        <translation>Virtual Serial Ports</translation>
    </message>
    <message>
        <source>虚拟串口信息</source>
        <translation>Virtual Serial Ports</translation>
    </message>
    <message>
        <source>无法隐藏到托盘：%1</source>
        <translation>Cannot hide to the system tray: %1</translation>
    </message>
</context>
<context>
    <name>CPELRINView</name>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>MAC地址</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>虚拟端口</source>
        <translation>Virtual Port</translation>
    </message>
    <message>
        <source>本地IP</source>
        <translation>Local IP</translation>
    </message>
    <message>
        <source>本地端口</source>
        <translation>Local Port</translation>
    </message>
    <message>
        <source>远程IP</source>
        <translation>Remote IP</translation>
    </message>
    <message>
        <source>远程端口</source>
        <translation>Remote Port</translation>
    </message>
    <message>
        <source>工作模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>连接状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>虚拟串口映射</source>
        <translation>Virtual Serial Ports</translation>
    </message>
</context>
<context>
    <name>CPasswordDlg</name>
    <message>
        <source>两次新密码输入不一致，请重新输入！</source>
        <translation>The two new passwords differ. Enter them again.</translation>
    </message>
    <message>
        <source>密码只能使用 GBK 字符，最多 %1 字节，请重新输入！</source>
        <translation>A password holds GBK characters only, at most %1 bytes. Enter it again.</translation>
    </message>
</context>
<context>
    <name>CTrayIcon</name>
    <message>
        <source>缺少图标资源 %1</source>
        <translation>icon resource %1 is missing</translation>
    </message>
</context>
<context>
    <name>CallModality</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>取消搜索 (Esc)</source>
        <translation>Cancel the search (Esc)</translation>
    </message>
</context>
<context>
    <name>ConfigurationNotice</name>
    <message>
        <source>设备端口 PELRIN_DEVICE_PORT=%1 无效（%2），设备命令都会失败<byte value="xd"/>
</source>
        <translation>The device port PELRIN_DEVICE_PORT=%1 is wrong (%2): every device command will fail<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>搜索地址 PELRIN_DISCOVERY_ADDRS 中的“%1”无效（%2），未搜索该项<byte value="xd"/>
</source>
        <translation>&quot;%1&quot; in the search addresses PELRIN_DISCOVERY_ADDRS is wrong (%2) and was not searched<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>搜索文件中的“%1”无效（%2），未搜索该项<byte value="xd"/>
</source>
        <translation>&quot;%1&quot; in the search file is wrong (%2) and was not searched<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>搜索文件无法读取：%1<byte value="xd"/>
</source>
        <translation>The search file cannot be read: %1<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>DaemonWatch</name>
    <message>
        <source>虚拟串口驱动无法启动：%1<byte value="xd"/>
</source>
        <translation>The virtual serial port driver cannot be started: %1<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>虚拟串口驱动意外退出，正在重新启动<byte value="xd"/>
</source>
        <translation>The virtual serial port driver stopped unexpectedly; starting it again<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>虚拟串口驱动已重新启动<byte value="xd"/>
</source>
        <translation>The virtual serial port driver is running again<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>DataDirectoryClaim</name>
    <message>
        <source>（进程号 %1）</source>
        <translation> (process %1)</translation>
    </message>
    <message>
        <source>另一个PELRIN窗口%1正在使用数据目录 %2，本窗口将退出。
请在那个窗口中操作，或先关闭它。</source>
        <translation>Another PELRIN window%1 is using the data directory %2; this window will close.
Work in that window, or close it first.</translation>
    </message>
    <message>
        <source>%1%2正在修改数据目录 %3 中的虚拟串口表，本窗口将退出，请稍后再启动。</source>
        <translation>%1%2 is changing the virtual serial port table in the data directory %3; this window will close. Start it again later.</translation>
    </message>
    <message>
        <source>另一个程序</source>
        <translation>Another program</translation>
    </message>
</context>
<context>
    <name>DataFileNotice</name>
    <message>
        <source>虚拟端口</source>
        <translation>virtual port</translation>
    </message>
    <message>
        <source>本地IP</source>
        <translation>local IP</translation>
    </message>
    <message>
        <source>本地端口</source>
        <translation>local port</translation>
    </message>
    <message>
        <source>远程IP</source>
        <translation>remote IP</translation>
    </message>
    <message>
        <source>远程端口</source>
        <translation>remote port</translation>
    </message>
    <message>
        <source>工作模式</source>
        <translation>mode</translation>
    </message>
    <message>
        <source>%1 第%2条记录无效：%3没有结束符，未载入<byte value="xd"/>
</source>
        <translation>%1: record %2 is invalid: its %3 has no terminating zero; not loaded<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 第%2条记录无效：%3的值不在允许范围内，未载入<byte value="xd"/>
</source>
        <translation>%1: record %2 is invalid: its %3 is out of range; not loaded<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 末尾%2字节不足一条记录，未载入<byte value="xd"/>
</source>
        <translation>%1: the last %2 bytes are short of a whole record; not loaded<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 不是普通文件，未读取<byte value="xd"/>
</source>
        <translation>%1 is not a regular file; not read<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 过大，未读取（%2）<byte value="xd"/>
</source>
        <translation>%1 is too large; not read (%2)<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>无法读取%1（%2）<byte value="xd"/>
</source>
        <translation>Cannot read %1 (%2)<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 已损坏，原文件已另存为 %2<byte value="xd"/>
</source>
        <translation>%1 is damaged; the original file was kept as %2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 已损坏，且无法另存（%2），下次保存将覆盖它<byte value="xd"/>
</source>
        <translation>%1 is damaged and could not be kept aside (%2); the next save will overwrite it<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>DeviceCommands</name>
    <message>
        <source>开始搜索...<byte value="xd"/>
</source>
        <translation>Searching...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>没有找到设备<byte value="xd"/>
</source>
        <translation>No device server found<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>获取设备信息出错，请检查设备连接！</source>
        <translation>Failed to read the device settings. Check the connection to the device.</translation>
    </message>
    <message>
        <source>设备参数设置成功！<byte value="xd"/>
</source>
        <translation>Device settings written.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在搜索...已找到%1个设备</source>
        <translation>Searching... %1 device server(s) found</translation>
    </message>
    <message>
        <source>搜索已取消<byte value="xd"/>
</source>
        <translation>Search cancelled<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>另有%1个设备应答，列表只列出前%2个<byte value="xd"/>
</source>
        <translation>%1 more device server(s) answered; the list shows the first %2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在读取设备参数...</source>
        <translation>Reading the device settings...</translation>
    </message>
    <message>
        <source>正在写入设备参数...</source>
        <translation>Writing the device settings...</translation>
    </message>
    <message>
        <source>设置设备信息出错，请检查设备连接！</source>
        <translation>Failed to write the device settings. Check the connection to the device.</translation>
    </message>
    <message numerus="yes">
        <source>找到%n个设备<byte value="xd"/>
</source>
        <translation>
            <numerusform>Found %n device server<byte value="xd"/>
</numerusform>
            <numerusform>Found %n device servers<byte value="xd"/>
</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeviceRuleText</name>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>子网掩码</source>
        <translation>Subnet mask</translation>
    </message>
    <message>
        <source>默认网关</source>
        <translation>Default gateway</translation>
    </message>
    <message>
        <source>本地端口</source>
        <translation>Local port</translation>
    </message>
    <message>
        <source>远程IP</source>
        <translation>Remote IP</translation>
    </message>
    <message>
        <source>远程端口</source>
        <translation>Remote port</translation>
    </message>
    <message>
        <source>字节间隔超时</source>
        <translation>Byte timeout</translation>
    </message>
    <message>
        <source>最大包长度</source>
        <translation>Max packet length</translation>
    </message>
    <message>
        <source>端口号应为 %1 到 %2</source>
        <translation>a port is %1 to %2</translation>
    </message>
    <message>
        <source>字节间隔超时应为 0 到 %1 毫秒</source>
        <translation>the byte timeout is 0 to %1 ms</translation>
    </message>
    <message>
        <source>最大包长度应为 0 到 %1 字节</source>
        <translation>the packet length is 0 to %1 bytes</translation>
    </message>
    <message>
        <source>不是一台主机的地址（0.0.0.0、组播地址和广播地址都不是）</source>
        <translation>not the address of one host (0.0.0.0, multicast and broadcast addresses name none)</translation>
    </message>
    <message>
        <source>是设备所在子网的网络地址或广播地址（见子网掩码）</source>
        <translation>the network or broadcast address of the device&apos;s own subnet (see the subnet mask)</translation>
    </message>
    <message>
        <source>网关应为一台主机的地址，没有网关时为 0.0.0.0</source>
        <translation>a gateway is the address of one host, or 0.0.0.0 for none</translation>
    </message>
    <message>
        <source>不是子网掩码（前面全为 1，后面全为 0，如 255.255.255.0）</source>
        <translation>not a subnet mask (ones, then zeros: 255.255.255.0)</translation>
    </message>
    <message>
        <source>%1 %2：%3</source>
        <translation>%1 %2: %3</translation>
    </message>
    <message>
        <source>设备名称不能含有控制字符（换行、制表符、转义符等），未输入。</source>
        <translation>A device name holds no control characters (line ends, tabs, escapes), so they were not entered.</translation>
    </message>
    <message>
        <source>设备名称只能使用 GBK 字符：表情符号等字符无法保存，未输入。</source>
        <translation>A device name holds GBK characters only: emoji and similar characters cannot be stored, so they were not entered.</translation>
    </message>
    <message>
        <source>设备名称最多 %1 字节（GBK），未输入。</source>
        <translation>A device name holds at most %1 bytes (GBK), so it was not entered.</translation>
    </message>
</context>
<context>
    <name>DialogTemplates</name>
    <message>
        <source>PELRIN 2.1 版</source>
        <translation>PELRIN version 2.1</translation>
    </message>
    <message>
        <source>seriral device manger</source>
        <translation>Serial device server manager</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>奇</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>偶</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>标志</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>空格</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>设备型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>设备名称：</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>网络参数</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>子网掩码：</source>
        <translation>Subnet mask:</translation>
    </message>
    <message>
        <source>默认网关：</source>
        <translation>Default gateway:</translation>
    </message>
    <message>
        <source>DHCP：</source>
        <translation>DHCP:</translation>
    </message>
    <message>
        <source>（自动获取IP地址）</source>
        <translation>(obtain an IP address automatically)</translation>
    </message>
    <message>
        <source>工作方式：</source>
        <translation>Work mode:</translation>
    </message>
    <message>
        <source>本地端口：</source>
        <translation>Local port:</translation>
    </message>
    <message>
        <source>远程IP：</source>
        <translation>Remote IP:</translation>
    </message>
    <message>
        <source>远程端口：</source>
        <translation>Remote port:</translation>
    </message>
    <message>
        <source>普通模式</source>
        <translation>Normal mode</translation>
    </message>
    <message>
        <source>Tarvik控件模式</source>
        <translation>Tarvik control mode</translation>
    </message>
    <message>
        <source>串口参数</source>
        <translation>Serial Port</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>数据位：</source>
        <translation>Data bits:</translation>
    </message>
    <message>
        <source>校验位：</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>停止位：</source>
        <translation>Stop bits:</translation>
    </message>
    <message>
        <source>字节间隔超时：</source>
        <translation>Inter-byte timeout:</translation>
    </message>
    <message>
        <source>毫秒</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>最大包长度：</source>
        <translation>Max. packet length:</translation>
    </message>
    <message>
        <source>字节</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>工作模式：</source>
        <translation>Work mode:</translation>
    </message>
    <message>
        <source>本地IP地址：</source>
        <translation>Local IP address:</translation>
    </message>
    <message>
        <source>虚拟端口：</source>
        <translation>Virtual port:</translation>
    </message>
    <message>
        <source>远程IP地址：</source>
        <translation>Remote IP address:</translation>
    </message>
    <message>
        <source>旧密码：</source>
        <translation>Old password:</translation>
    </message>
    <message>
        <source>新密码：</source>
        <translation>New password:</translation>
    </message>
    <message>
        <source>确认新密码：</source>
        <translation>Confirm new password:</translation>
    </message>
    <message>
        <source>关于 PELRIN</source>
        <translation>About PELRIN</translation>
    </message>
    <message>
        <source>转换器设置</source>
        <translation>Device Server Settings</translation>
    </message>
    <message>
        <source>添加虚拟串口</source>
        <translation>Add Virtual Serial Port</translation>
    </message>
    <message>
        <source>设置系统密码</source>
        <translation>Change Login Password</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Save &amp;&amp; Close</translation>
    </message>
</context>
<context>
    <name>IpAddressEdit</name>
    <message>
        <source>%1 超出范围：地址的每一段只能是 0 到 255，已改为 255。</source>
        <translation>%1 is out of range: each part of an address is 0 to 255; it was set to 255.</translation>
    </message>
</context>
<context>
    <name>LinkTexts</name>
    <message>
        <source>已开启</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>未开启</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>正在启动</source>
        <translation>Starting</translation>
    </message>
    <message>
        <source>等待客户端连接</source>
        <translation>Waiting for a client</translation>
    </message>
    <message>
        <source>正在连接</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>正在监听端口 %1</source>
        <translation>Listening on port %1</translation>
    </message>
    <message>
        <source>已连接 %1</source>
        <translation>Connected to %1</translation>
    </message>
    <message>
        <source>已连接 %1（重试 %2 次）</source>
        <translation>Connected to %1 (after %2 retries)</translation>
    </message>
    <message>
        <source>已连接 %1（客户端）</source>
        <translation>Client %1 connected</translation>
    </message>
    <message>
        <source>连接失败：%1</source>
        <translation>Connection failed: %1</translation>
    </message>
    <message>
        <source>连接失败 %1：%2</source>
        <translation>Connection to %1 failed: %2</translation>
    </message>
    <message>
        <source>断开 %1：%2</source>
        <translation>Disconnected from %1: %2</translation>
    </message>
    <message>
        <source>桥接程序已退出：%1</source>
        <translation>The bridge exited: %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>（此前 %1 条消息因过于频繁未显示）</source>
        <translation> (%1 earlier messages were too frequent to show)</translation>
    </message>
    <message>
        <source>%1：桥接程序无法启动：%2</source>
        <translation>%1: the bridge cannot start: %2</translation>
    </message>
    <message>
        <source>%1：桥接程序已退出</source>
        <translation>%1: the bridge exited</translation>
    </message>
    <message>
        <source>%1：服务已关闭</source>
        <translation>%1: service stopped</translation>
    </message>
    <message>
        <source>%1：日志文件无法写入，此后的消息只记在这里：%2</source>
        <translation>%1: the log file cannot be written; later messages are kept here only: %2</translation>
    </message>
    <message>
        <source>连接状态：%1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <source>对端：%1</source>
        <translation>Peer: %1</translation>
    </message>
    <message>
        <source>状态开始于：%1</source>
        <translation>Since: %1</translation>
    </message>
    <message>
        <source>发往设备：%1 字节</source>
        <translation>To the device: %1 bytes</translation>
    </message>
    <message>
        <source>来自设备：%1 字节</source>
        <translation>From the device: %1 bytes</translation>
    </message>
    <message numerus="yes">
        <source>连接失败，正在重试（自上次连通后已失败 %n 次）</source>
        <translation>
            <numerusform>Connection failed, retrying (%n failed attempt since the link was last up)</numerusform>
            <numerusform>Connection failed, retrying (%n failed attempts since the link was last up)</numerusform>
        </translation>
    </message>
    <message>
        <source>客户端 %1 正在等待：同一时间只服务一个客户端</source>
        <translation>Client %1 is waiting: one client is served at a time</translation>
    </message>
    <message numerus="yes">
        <source>首次连接后又连通 %n 次</source>
        <translation>
            <numerusform>Connected again after the first connection: %n time</numerusform>
            <numerusform>Connected again after the first connection: %n times</numerusform>
        </translation>
    </message>
    <message>
        <source>最近错误（%1）：%2</source>
        <translation>Last error (%1): %2</translation>
    </message>
</context>
<context>
    <name>MaintenanceCommands</name>
    <message>
        <source>获取设备密码失败，请检查连接<byte value="xd"/>
</source>
        <translation>Failed to read the device password. Check the connection.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设备密码输入出错</source>
        <translation>The device password is wrong.</translation>
    </message>
    <message>
        <source>密码修改成功！<byte value="xd"/>
</source>
        <translation>Password changed.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>密码修改失败，请检查连接！<byte value="xd"/>
</source>
        <translation>Failed to change the password. Check the connection.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设备重启成功<byte value="xd"/>
</source>
        <translation>Device server restarted<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设备重启失败，请检查设备连接<byte value="xd"/>
</source>
        <translation>Failed to restart the device server. Check the connection to the device.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设备IP地址无效，无法打开设备网页<byte value="xd"/>
</source>
        <translation>The device IP address is invalid; cannot open the device web page<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在修改设备密码...</source>
        <translation>Changing the device password...</translation>
    </message>
    <message>
        <source>正在重启设备...</source>
        <translation>Restarting the device...</translation>
    </message>
</context>
<context>
    <name>Menus</name>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>设备设置</source>
        <translation>Device Settings</translation>
    </message>
    <message>
        <source>设备参数查看</source>
        <translation>View Device Settings</translation>
    </message>
    <message>
        <source>设备复位</source>
        <translation>Restart Device</translation>
    </message>
    <message>
        <source>修改登陆密码</source>
        <translation>Change Login Password</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>创建虚拟串口</source>
        <translation>Create Virtual Serial Port</translation>
    </message>
    <message>
        <source>删除虚拟串口</source>
        <translation>Delete Virtual Serial Port</translation>
    </message>
    <message>
        <source>使用web设置该设备</source>
        <translation>Configure Device on the Web</translation>
    </message>
    <message>
        <source>清除信息栏</source>
        <translation>Clear Information Pane</translation>
    </message>
    <message>
        <source>驱动安装</source>
        <translation>Install Driver</translation>
    </message>
    <message>
        <source>状态栏</source>
        <translation>Status Bar</translation>
    </message>
    <message>
        <source>隐藏信息栏</source>
        <translation>Information Pane</translation>
    </message>
    <message>
        <source>工具栏</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>设备视图</source>
        <translation>Device View</translation>
    </message>
    <message>
        <source>关于 PELRIN(&amp;A)...</source>
        <translation>&amp;About PELRIN...</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>视图</source>
        <translation>View</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>关于..</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>托盘</source>
        <translation>Tray</translation>
    </message>
    <message>
        <source>开启服务</source>
        <translation>Start Service</translation>
    </message>
    <message>
        <source>关闭服务</source>
        <translation>Stop Service</translation>
    </message>
    <message>
        <source> 搜索 </source>
        <translation> Search </translation>
    </message>
    <message>
        <source> 配置 </source>
        <translation> Configure </translation>
    </message>
    <message>
        <source> 添加 </source>
        <translation> Add </translation>
    </message>
    <message>
        <source> 删除 </source>
        <translation> Delete </translation>
    </message>
    <message>
        <source> 托盘 </source>
        <translation> Tray </translation>
    </message>
    <message>
        <source> 退出 </source>
        <translation> Exit </translation>
    </message>
    <message>
        <source> 查看 </source>
        <translation> Details </translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>PortCommands</name>
    <message>
        <source>虚拟串口添加成功<byte value="xd"/>
</source>
        <translation>Virtual serial port added<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>驱动安装失败！</source>
        <translation>Driver installation failed.</translation>
    </message>
</context>
<context>
    <name>PortListCommands</name>
    <message>
        <source>请选择好要删除的串口<byte value="xd"/>
</source>
        <translation>Select the port to delete first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>删除该串口失败，请检查是否占用！</source>
        <translation>Failed to delete the port. Check whether it is in use.</translation>
    </message>
    <message>
        <source>虚拟串口已删除，但保存失败：%1</source>
        <translation>The virtual serial port was deleted, but saving the port table failed: %1</translation>
    </message>
    <message>
        <source>虚拟删除成功<byte value="xd"/>
</source>
        <translation>Virtual serial port deleted<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 的连接</source>
        <translation>Link of %1</translation>
    </message>
</context>
<context>
    <name>QtTrayShell</name>
    <message>
        <source>此桌面没有通知区域（系统托盘）</source>
        <translation>this desktop has no notification area (system tray)</translation>
    </message>
    <message>
        <source>图标记录的大小不对</source>
        <translation>the icon record has the wrong size</translation>
    </message>
    <message>
        <source>图标已在通知区域中</source>
        <translation>the icon is already in the notification area</translation>
    </message>
    <message>
        <source>图标不在通知区域中</source>
        <translation>the icon is not in the notification area</translation>
    </message>
    <message>
        <source>未知的通知区域操作</source>
        <translation>unknown notification area action</translation>
    </message>
</context>
<context>
    <name>SelectedDeviceEntry</name>
    <message>
        <source>请选择好要设置的设备<byte value="xd"/>
</source>
        <translation>Select a device first<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>StatusMonitor</name>
    <message>
        <source>CreateToolhelp32Snapshot 调用失败</source>
        <translation>The process list cannot be read (CreateToolhelp32Snapshot failed)</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>PELRIN串口服务器管理系统</source>
        <translation>PELRIN Serial Device Server Manager</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>无标题</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>建立空文档失败。</source>
        <translation>Failed to create an empty document.</translation>
    </message>
    <message>
        <source>搜索网络连接的设备</source>
        <translation>Search the network for device servers</translation>
    </message>
    <message>
        <source>设置当前选择设备的参数</source>
        <translation>Configure the selected device server</translation>
    </message>
    <message>
        <source>查看设备参数</source>
        <translation>View the settings of the selected device server</translation>
    </message>
    <message>
        <source>使当前选中的设备重启</source>
        <translation>Restart the selected device server</translation>
    </message>
    <message>
        <source>修改当前选中设备登陆密码</source>
        <translation>Change the login password of the selected device server</translation>
    </message>
    <message>
        <source>退出应用程序
退出</source>
        <translation>Quit the application
Exit</translation>
    </message>
    <message>
        <source>创建虚拟串口</source>
        <translation>Create a virtual serial port</translation>
    </message>
    <message>
        <source>删除虚拟串口</source>
        <translation>Delete the selected virtual serial port</translation>
    </message>
    <message>
        <source>通过访问web页设置设备</source>
        <translation>Configure the device server on its web page</translation>
    </message>
    <message>
        <source>清除信息栏内容</source>
        <translation>Clear the information pane</translation>
    </message>
    <message>
        <source>如果系统第一次安装请先执行驱动安装</source>
        <translation>On first use, install the virtual serial port driver first</translation>
    </message>
    <message>
        <source>显示或隐藏状态栏
显隐状态栏</source>
        <translation>Show or hide the status bar
Toggle Status Bar</translation>
    </message>
    <message>
        <source>显示或隐藏信息栏
显隐信息栏</source>
        <translation>Show or hide the information pane
Toggle Information Pane</translation>
    </message>
    <message>
        <source>显示或隐藏工具栏
显隐工具栏</source>
        <translation>Show or hide the toolbar
Toggle Toolbar</translation>
    </message>
    <message>
        <source>显示或隐藏设备视图栏
显隐设备视图</source>
        <translation>Show or hide the device view pane
Toggle Device View</translation>
    </message>
    <message>
        <source>显示程序信息，版本号和版权
关于</source>
        <translation>Display program information, version number and copyright
About</translation>
    </message>
    <message>
        <source>隐藏到托盘</source>
        <translation>Hide the window to the system tray</translation>
    </message>
    <message>
        <source>打开主页面</source>
        <translation>Open the main window</translation>
    </message>
    <message>
        <source>退出软件</source>
        <translation>Quit the program</translation>
    </message>
    <message>
        <source>开启当前设置服务</source>
        <translation>Start the service of the selected virtual serial port</translation>
    </message>
    <message>
        <source>关闭当前服务</source>
        <translation>Stop the service of the selected virtual serial port</translation>
    </message>
    <message>
        <source>大写</source>
        <translation>CAP</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>NUM</translation>
    </message>
    <message>
        <source>滚动</source>
        <translation>SCRL</translation>
    </message>
</context>
<context>
    <name>SystemReason</name>
    <message>
        <source>连接被拒绝</source>
        <translation>Connection refused</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>没有到主机的路由</source>
        <translation>No route to host</translation>
    </message>
    <message>
        <source>网络不可达</source>
        <translation>Network is unreachable</translation>
    </message>
    <message>
        <source>网络已关闭</source>
        <translation>Network is down</translation>
    </message>
    <message>
        <source>主机已关闭</source>
        <translation>Host is down</translation>
    </message>
    <message>
        <source>连接被对方重置</source>
        <translation>Connection reset by peer</translation>
    </message>
    <message>
        <source>软件导致连接中止</source>
        <translation>Software caused connection abort</translation>
    </message>
    <message>
        <source>传输端点尚未连接</source>
        <translation>Transport endpoint is not connected</translation>
    </message>
    <message>
        <source>断开的管道</source>
        <translation>Broken pipe</translation>
    </message>
    <message>
        <source>地址已在使用</source>
        <translation>Address already in use</translation>
    </message>
    <message>
        <source>无法指定被请求的地址</source>
        <translation>Cannot assign requested address</translation>
    </message>
    <message>
        <source>权限不够</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>没有那个文件或目录</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>不是目录</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>是一个目录</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>File exists</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>符号连接的层数过多</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>设备或资源忙</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>文本文件忙</source>
        <translation>Text file busy</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>没有那个设备或地址</source>
        <translation>No such device or address</translation>
    </message>
    <message>
        <source>没有那个设备</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>设备上没有空间</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>超出磁盘限额</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>打开的文件过多</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>系统中打开的文件过多</source>
        <translation>Too many open files in system</translation>
    </message>
    <message>
        <source>无法分配内存</source>
        <translation>Cannot allocate memory</translation>
    </message>
    <message>
        <source>资源暂时不可用</source>
        <translation>Resource temporarily unavailable</translation>
    </message>
    <message>
        <source>无效的参数</source>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <source>可执行文件格式错误</source>
        <translation>Exec format error</translation>
    </message>
    <message>
        <source>是符号链接</source>
        <translation>is a symbolic link</translation>
    </message>
    <message>
        <source>未知的名称或服务</source>
        <translation>Name or service not known</translation>
    </message>
    <message>
        <source>域名解析暂时失败</source>
        <translation>Temporary failure in name resolution</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>连接中断</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>对方已关闭连接</source>
        <translation>Closed by peer</translation>
    </message>
    <message>
        <source>没有可用的地址</source>
        <translation>No address</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>Not a serial device</translation>
    </message>
    <message>
        <source>无法打开 %1</source>
        <translation>Cannot open %1</translation>
    </message>
    <message>
        <source>无法监听端口 %1</source>
        <translation>Cannot listen on port %1</translation>
    </message>
    <message>
        <source>无法执行</source>
        <translation>Cannot execute</translation>
    </message>
    <message>
        <source>无法建立状态管道</source>
        <translation>Cannot set up the status pipe</translation>
    </message>
    <message>
        <source>无法建立新会话</source>
        <translation>Cannot start a new session</translation>
    </message>
    <message>
        <source>无法设置父进程结束信号</source>
        <translation>Cannot set the parent-death signal</translation>
    </message>
    <message>
        <source>启动中父进程已结束</source>
        <translation>The parent ended during start-up</translation>
    </message>
    <message>
        <source>无法屏蔽信号</source>
        <translation>Cannot block signals</translation>
    </message>
    <message>
        <source>无法监视信号</source>
        <translation>Cannot watch signals</translation>
    </message>
    <message>
        <source>无法询问虚拟串口守护程序</source>
        <translation>Cannot ask the pair daemon</translation>
    </message>
</context>
</TS>
